/*
 * Reduces system info items to title lists that tests can compare whole, and finds one attribute
 * by its title.
 */
#include "item_reading.h"

#include <gtest/gtest.h>

using namespace bsvc;

std::vector<std::string> attributeTitles(const SystemInfoItem& item)
{
    std::vector<std::string> titles;
    for (const SystemInfoAttribute& a : item.attributes) titles.push_back(a.title);
    return titles;
}

const SystemInfoAttribute& attribute(const SystemInfoItem& item, const std::string& title)
{
    for (const SystemInfoAttribute& a : item.attributes) {
        if (a.title == title) return a;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a reference still has to
    // be returned. The static attribute outlives the call, which a local one would not.
    ADD_FAILURE() << "no attribute " << title << " in item " << item.title;
    static const SystemInfoAttribute none;
    return none;
}

std::vector<std::string> itemTitles(const std::vector<SystemInfoItem>& items)
{
    std::vector<std::string> titles;
    for (const SystemInfoItem& item : items) titles.push_back(item.title);
    return titles;
}
