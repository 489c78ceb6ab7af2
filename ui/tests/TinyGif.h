// Small GIF files for the window tests, made with the engine tests' GIF writer.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>
#include <vector>

#include "GifWriter.h"

namespace tinygif {

// A GIF89a of frames, each width x height pixels of one colour; frame i has
// colours[i % colours.size()]. At most three colours; the global table's
// entry 0 is the background grey (170, 170, 170).
inline QByteArray Build(int width, int height, int frameCount, const std::vector<QColor>& colours) {
    using lumaris::test::Rgb;
    std::vector<Rgb> table = {Rgb{170, 170, 170}};
    for (std::size_t i = 0; i < 3; ++i) {
        const QColor colour = i < colours.size() ? colours[i] : QColor(0, 0, 0);
        table.push_back(Rgb{std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())});
    }
    lumaris::test::GifWriter gif;
    gif.Header().Screen(std::uint16_t(width), std::uint16_t(height), table);
    for (int frame = 0; frame < frameCount; ++frame) {
        const unsigned index = 1 + unsigned(frame) % unsigned(colours.size());
        gif.Image(0, 0, std::uint16_t(width), std::uint16_t(height))
            .Pixels(2, std::vector<unsigned>(std::size_t(width * height), index));
    }
    gif.Trailer();
    const std::vector<std::uint8_t>& bytes = gif.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QString Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

}  // namespace tinygif
