#pragma once

#include <string>
#include <vector>

#include "cursors/system_info_item.h"

// The attribute titles of an item, in order.
std::vector<std::string> attributeTitles(const bsvc::SystemInfoItem& item);
// The attribute with the title; fails the test when there is none.
const bsvc::SystemInfoAttribute& attribute(const bsvc::SystemInfoItem& item, const std::string& title);
// The item titles of a list, in order.
std::vector<std::string> itemTitles(const std::vector<bsvc::SystemInfoItem>& items);
