#pragma once
// A small "servers.ini" for the tests of the server list (its model and its window): two
// networks, one with three servers (one without a port or description), one with one.

#include <string_view>

namespace torva::testing {

inline constexpr std::string_view kSampleServersIni =
    "[NETWORKS]\r\ncount=2\r\n1=EFnet\r\n2=Solo\r\n"
    "[EFnet]\r\ncount=3\r\n1=a.example:6667;Alpha\r\n2=b.example:6668;Beta\r\n3=c.example\r\n"
    "[Solo]\r\ncount=1\r\n1=only.example:7000;Only\r\n";

}  // namespace torva::testing
