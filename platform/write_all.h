#pragma once

#include <string_view>

// Writes all of `data` to the descriptor, going on after interrupted and partial writes. False
// (errno says why) at the first error, such as a full disk or a hung-up terminal.
bool WriteAll(int fd, std::string_view data);
