/*
 * Turns named values of many types into the title lines and attributes of information-page items.
 * Each setItemAttribute overload ends in put, which receives the value twice, as text and as a
 * Variant, and uses one of them depending on the name. Once an item is filled, appendItem numbers
 * it and adds it to the list.
 */
#include "sysinf/item_writer.h"

#include <sstream>

using bsvc::SystemInfoAttribute;
using bsvc::SystemInfoItem;
using bsvc::Variant;

namespace sysinf {

namespace {

// "major" and "minor" take the text; any other name appends an attribute.
void put(ItemContext context, const std::string& name, const std::string& text, Variant value)
{
    SystemInfoItem& item = *context.item;
    // The title lines take only the text and attributes only the Variant. A second "major"
    // replaces the first, whereas a repeated attribute name adds another entry.
    if (name == "major") item.major = text;
    else if (name == "minor") item.minor = text;
    else item.attributes.push_back(SystemInfoAttribute{name, std::move(value)});
}

template <typename T>
std::string streamed(const T& value)
{
    // Default stream formatting keeps six significant digits, so the double 3.14159265 becomes
    // "3.14159".
    std::ostringstream out;
    out << value;
    return out.str();
}

template <typename T>
std::string joinedLines(const std::vector<T>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The line feed goes before every element but the first, so the text has none at its end.
        // An empty list gives an empty text, which is still stored.
        if (i > 0) text += '\n';
        text += streamed(values[i]);
    }
    return text;
}

template <typename Integer>
void putInteger(ItemContext context, const std::string& name, Integer value)
{
    // Integers of every width share one Variant type, long long, while the title text is made from
    // the original type.
    put(context, name, std::to_string(value), Variant(static_cast<long long>(value)));
}

}  // namespace

void setItemAttribute(ItemContext context, const std::string& name, int value) { putInteger(context, name, value); }
void setItemAttribute(ItemContext context, const std::string& name, unsigned int value)
{
    putInteger(context, name, value);
}
void setItemAttribute(ItemContext context, const std::string& name, long value) { putInteger(context, name, value); }
void setItemAttribute(ItemContext context, const std::string& name, unsigned long value)
{
    putInteger(context, name, value);
}
void setItemAttribute(ItemContext context, const std::string& name, long long value)
{
    putInteger(context, name, value);
}
void setItemAttribute(ItemContext context, const std::string& name, unsigned long long value)
{
    putInteger(context, name, value);
}

void setItemAttribute(ItemContext context, const std::string& name, float value)
{
    // The text is made from the float itself, before widening: 0.1f reads "0.1", although as a
    // double it is about 0.10000000149.
    put(context, name, streamed(value), Variant(static_cast<double>(value)));
}

void setItemAttribute(ItemContext context, const std::string& name, double value)
{
    put(context, name, streamed(value), Variant(value));
}

void setItemAttribute(ItemContext context, const std::string& name, bool value)
{
    // As a title line a flag reads "1" or "0"; as an attribute it stays a bool.
    put(context, name, value ? "1" : "0", Variant(value));
}

void setItemAttribute(ItemContext context, const std::string& name, const std::string& value)
{
    put(context, name, value, Variant(value));
}

void setItemAttribute(ItemContext context, const std::string& name, const char* value)
{
    // A null pointer counts as an empty text. The explicit std::string selects the string
    // overload; a plain pointer would call this function again without end.
    setItemAttribute(context, name, std::string(value ? value : ""));
}

void setItemAttribute(ItemContext context, const std::string& name, const std::vector<int>& values)
{
    setItemAttribute(context, name, joinedLines(values));
}

void setItemAttribute(ItemContext context, const std::string& name, const std::vector<std::uint64_t>& values)
{
    setItemAttribute(context, name, joinedLines(values));
}

void setItemAttribute(ItemContext context, const std::string& name, const std::vector<std::string>& values)
{
    setItemAttribute(context, name, joinedLines(values));
}

void appendItem(ItemListContext context, SystemInfoItem item)
{
    // The index is taken before the push, so the first item gets 0. Any index or icon already in
    // the item is overwritten.
    item.index = static_cast<std::int64_t>(context.items->size());
    item.icon = context.icon;
    context.items->push_back(std::move(item));
}

}  // namespace sysinf
