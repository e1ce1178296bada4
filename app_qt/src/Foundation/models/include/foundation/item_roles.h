#pragma once

#include <Qt>

// The item-data roles by which models, widgets and pages read list rows. Beside Qt's display
// (0, "title"), decoration (1, icon from "icon"), tool tip (3, "description") and check state
// (10, "isChecked") roles, each names the cursor column it reads.
enum ItemRole : int {
    IdRole = Qt::UserRole,      // "_id"
    IconPathRole,               // "icon", the text itself
    GroupRole,                  // "group"
    ValueRole,                  // "value"
    MajorRole,                  // "major"
    MinorRole,                  // "minor"
    AttributesJsonRole,         // "attributesJson"
    DeviceRowRole,              // true on configuration rows (ConfigurationListModel)
    GroupRowRole,               // true on group header rows (GroupProxyModel)
    RunaloneRole,               // "isRunalone"
    VariantOfRole,              // "variantOf"
    PrimaryScoreRole,           // "primaryScore"
    PrimaryUnitRole,            // "primaryUnit"
    SecondaryScoreRole,         // "secondaryScore"
    SecondaryUnitRole,          // "secondaryUnit"
    ScoreARole,                 // "scoreA"
    ScoreBRole,                 // "scoreB"
    DataRole,                   // "data", bytes
    MetricRole,                 // "metric"
    UnitRole,                   // "unit"
    IncompatibilityTextRole,    // "incompatibilityText"
    ApiRole,                    // "api"
};

static_assert(DeviceRowRole == 263 && GroupRowRole == 264 && ApiRole == 277, "fixed role numbers");
