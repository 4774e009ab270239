// The suite's own folders for finding libraries and programs.
#pragma once

#include <string>
#include <vector>

namespace qvp::detail {

// firstFolder, then BST64, then VOV32; empty, relative and repeated folders left out, so the
// current folder never takes part.
std::vector<std::string> searchFolders(const std::string& firstFolder);

} // namespace qvp::detail
