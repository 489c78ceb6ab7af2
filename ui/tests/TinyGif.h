// Small GIF files built byte by byte for the window tests.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>
#include <vector>

namespace tinygif {

// A GIF89a of frames, each width x height pixels of one colour; frame i has
// colours[i % colours.size()]. At most three colours; the global table's
// entry 0 is the background grey (170, 170, 170).
inline QByteArray Build(int width, int height, int frameCount, const std::vector<QColor>& colours) {
    QByteArray gif;
    const auto byte = [&gif](int value) { gif.append(char(value & 0xFF)); };
    const auto word = [&](int value) { byte(value); byte(value >> 8); };

    gif.append("GIF89a");
    word(width);   // logical screen width
    word(height);  // logical screen height
    byte(0xF1);    // global colour table, 8-bit colour resolution, 4 entries
    byte(0);       // background colour index
    byte(0);       // pixel aspect ratio
    byte(170); byte(170); byte(170);  // entry 0: the background grey
    for (int i = 0; i < 3; ++i) {
        const QColor colour = i < int(colours.size()) ? colours[std::size_t(i)] : QColor(0, 0, 0);
        byte(colour.red()); byte(colour.green()); byte(colour.blue());
    }

    for (int frame = 0; frame < frameCount; ++frame) {
        byte(0x2C);  // image descriptor
        word(0);     // left
        word(0);     // top
        word(width);
        word(height);
        byte(0);     // no local table, not interlaced
        byte(2);     // LZW minimum code size: codes 4 (clear) and 5 (end)

        // Each pixel as a clear code and a literal, so every code stays 3 bits wide.
        const int index = 1 + frame % int(colours.size());
        QByteArray data;
        unsigned bits = 0;
        int bitCount = 0;
        const auto code = [&](unsigned value) {
            bits |= value << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (int pixel = 0; pixel < width * height; ++pixel) {
            code(4);
            code(unsigned(index));
        }
        code(5);
        if (bitCount > 0) data.append(char(bits & 0xFF));

        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype size = std::min<qsizetype>(255, data.size() - at);
            byte(int(size));  // data sub-block
            gif.append(data.mid(at, size));
        }
        byte(0);  // block terminator
    }
    byte(0x3B);  // trailer
    return gif;
}

inline QString Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

}  // namespace tinygif
