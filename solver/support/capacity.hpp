// The words of a capacity stop after its first line: what did not fit, with the count and the
// capacity, and the configuration member whose build item raises the capacity. For example
//     too many interactions: 1,200,001 pairs found, capacity max_interaction = 1,200,000
//     raise it with the build item max_interaction=2400000 (make PARAM="max_interaction=2400000")
#pragma once

#include <string>
#include <string_view>

namespace tessola {

// A count with its thousands separated by commas: 1200001 as "1,200,001".
std::string grouped(long long count);

// The two lines above, each after a line end: "finding: COUNT NOUN, capacity MEMBER = CAPACITY"
// and the build item that gives twice the larger of the capacity and the count.
std::string capacity_lines(std::string_view finding, long long count, std::string_view noun, std::string_view member,
                           long long capacity);

}  // namespace tessola
