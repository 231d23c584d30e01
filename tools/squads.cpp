// SPDX-License-Identifier: MIT
#include "squads.h"

namespace {

constexpr std::array<Squad, 6> kSquads{{
    {"Riverside",
     "Riverside Oval",
     {"Tom Ashdown", "Ravi Kelkar", "Owen Pritchard", "Sami Haidari", "Luke Brennan", "Dev Ranade",
      "Callum Frost", "Neil Okafor", "Iain Moody", "Jay Thwaite", "Kofi Mensah"}},
    {"Hillcrest",
     "Hillcrest Park",
     {"Aled Price", "Imran Sheikh", "Ben Carver", "Niko Laine", "Pete Rowntree", "Hari Joshi",
      "Gus Mallory", "Zane Fouche", "Rory Quinlan", "Adi Varma", "Ed Lockyer"}},
    {"Eastbay",
     "Eastbay Ground",
     {"Marcus Dale", "Kiran Bhave", "Josh Tremlett", "Yusuf Dar", "Ollie Venn", "Theo Marsh",
      "Arjun Nair", "Sid Palekar", "Cole Whitby", "Rhys Galloway", "Finn Harrow"}},
    {"Westmoor",
     "Westmoor Fields",
     {"Dan Ellery", "Vikram Sood", "Harry Pickford", "Tariq Qureshi", "Sean Doyle", "Matt Kirkby",
      "Nathan Royce", "Ash Pemberton", "Raj Dhillon", "Liam Corrie", "Ben Stroud"}},
    {"Lakeside",
     "Lakeside Meadow",
     {"Chris Holt", "Anil Gokhale", "Will Sayer", "Jonty Vass", "Greg Fenwick", "Prem Iyer",
      "Stu Blakey", "Kyle Banda", "Noah Ferris", "Mo Azhar", "Ewan Tully"}},
    {"Stonebridge",
     "Stonebridge Road",
     {"Rob Tansley", "Nikhil Apte", "Sam Ogilvy", "Hasan Mirza", "Jack Pennell", "Lee Varley",
      "Dinesh Rao", "Paddy Keane", "Toby Slade", "Vusi Dlamini", "Mark Ingle"}},
}};

} // namespace

std::span<const Squad> Squads()
{
    return kSquads;
}
