#pragma once

#include <string>
#include <utility>
#include <vector>

// "<type>" with its size and "<type>.<field>" with its offset, for each entry of
// cuda_layout_fields.inc: once from cudaw's declarations, once from the toolkit's cuda.h.
using CudaLayout = std::vector<std::pair<std::string, std::size_t>>;
CudaLayout cudawLayout();
CudaLayout toolkitLayout();
