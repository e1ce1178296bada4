#pragma once

// Builds information-page items: one item per model section or list element, filled with
// named values that become the item's two title lines ("major", "minor") or its attributes.
// Unlike the property writer it adds no levels, translates no names, trims no texts and
// joins list values with line feeds.

#include <cstdint>
#include <string>
#include <vector>

#include "cursors/system_info_item.h"

namespace sysinf {

// The list being filled and the icon text every item built through it receives. Copies
// fill the same list.
struct ItemListContext {
    std::vector<bsvc::SystemInfoItem>* items;
    std::string icon;
};

// The item being filled.
struct ItemContext {
    bsvc::SystemInfoItem* item;
};

void setItemAttribute(ItemContext context, const std::string& name, int value);
void setItemAttribute(ItemContext context, const std::string& name, unsigned int value);
void setItemAttribute(ItemContext context, const std::string& name, float value);
void setItemAttribute(ItemContext context, const std::string& name, double value);
void setItemAttribute(ItemContext context, const std::string& name, long value);
void setItemAttribute(ItemContext context, const std::string& name, unsigned long value);
void setItemAttribute(ItemContext context, const std::string& name, long long value);
void setItemAttribute(ItemContext context, const std::string& name, unsigned long long value);
void setItemAttribute(ItemContext context, const std::string& name, bool value);
void setItemAttribute(ItemContext context, const std::string& name, const std::string& value);
void setItemAttribute(ItemContext context, const std::string& name, const char* value);
void setItemAttribute(ItemContext context, const std::string& name, const std::vector<int>& values);
void setItemAttribute(ItemContext context, const std::string& name, const std::vector<std::uint64_t>& values);
void setItemAttribute(ItemContext context, const std::string& name, const std::vector<std::string>& values);

// Gives the item its index (the list's size), the context's icon and appends a copy.
void appendItem(ItemListContext context, bsvc::SystemInfoItem item);

// One item for the record, filled by the record's writeItems(record, ItemContext).
template <typename Record>
void appendSystemInfoItem(ItemListContext context, const std::string& title, const Record& record)
{
    bsvc::SystemInfoItem item;
    item.title = title;
    writeItems(record, ItemContext{&item});
    appendItem(context, std::move(item));
}

// One item per element, all with the same title; an empty list appends nothing.
template <typename Record>
void appendSystemInfoItem(ItemListContext context, const std::string& title, const std::vector<Record>& records)
{
    for (const Record& record : records) appendSystemInfoItem(context, title, record);
}

}  // namespace sysinf
