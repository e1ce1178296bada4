/*
 * Describes one configuration as a row, deriving the icon path from its type and two summaries
 * from its API list: a combined bit mask and a joined text. These are rebuilt at each call, so
 * they follow the current fields.
 */
#include "cursors/configuration.h"

#include "cursors/row_columns.h"

namespace bsvc {

namespace {
const char* const kColumns[] = {"_id", "title", "icon", "type", "error", "isEnabled", "isChecked", "api"};
}

int Configuration::apiTypeMask() const
{
    int mask = 0;
    // A repeated API leaves the mask unchanged, and an empty list gives 0.
    for (const tfw::ApiDefinition& api : apis_) mask |= api.type();
    return mask;
}

std::string Configuration::icon() const
{
    std::string lower = type_;
    // Lowers ASCII letters only, so the path does not vary with the locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return "asset:/config_" + lower;
}

std::string Configuration::apiNames() const
{
    std::string text;
    for (std::size_t i = 0; i < apis_.size(); ++i) {
        if (i) text += "|";
        text += tfw::ApiDefinition::typeToString(apis_[i].type());
    }
    return text;
}

const char* Configuration::columnName(int column) { return columnNameAt(kColumns, column); }

Variant Configuration::cell(int column) const
{
    switch (column) {
    // A missing id reads as the integer -1, not as a null cell.
    case 0: return id_ ? Variant(static_cast<long long>(*id_)) : Variant(-1);
    case 1: return name_;
    case 2: return icon();
    case 3: return type_;
    case 4: return error_;
    case 5: return isEnabled_;
    case 6: return isChecked_;
    case 7: return apiNames();
    default: return Variant();
    }
}

}  // namespace bsvc
