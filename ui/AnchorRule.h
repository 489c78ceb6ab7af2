// How an anchored control follows its window, shared by both windows: the
// form's "Anchors" text ("akLeft,akTop,akRight,akBottom", any of them) names
// the window edges whose distance the control keeps on a resize.
#pragma once

#include <cstddef>
#include <string_view>

struct TAnchorEdges {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
};

inline TAnchorEdges ParseAnchors(std::string_view text) {
    TAnchorEdges edges;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name == "akLeft") edges.Left = true;
        if (name == "akTop") edges.Top = true;
        if (name == "akRight") edges.Right = true;
        if (name == "akBottom") edges.Bottom = true;
    }
    return edges;
}

// One axis: anchored to both edges the control stretches, to the far edge
// only it moves, to the near edge only it stays, to neither it keeps its
// place relative to the middle.
inline void FollowAnchors(int& position, int& length, int growth, bool nearEdge, bool farEdge) {
    if (nearEdge && farEdge) {
        length += growth;
    } else if (farEdge) {
        position += growth;
    } else if (!nearEdge) {
        position += growth / 2;
    }
}
