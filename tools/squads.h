// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <span>
#include <string_view>

// One side of the demo match: a name, its home ground and eleven players in
// batting order. The last five (and the sixth as a part-timer) bowl.
struct Squad {
    std::string_view name;
    std::string_view ground;
    std::array<std::string_view, 11> players;
};

// The invented sides the simulator picks from. Names carry no characters
// that would need an XML entity: the fetcher drops every '&' from the page.
std::span<const Squad> Squads();
