// The built-in descriptor of cu_lumen as the program's data gateway reads it: its compute
// type "CUDA" is not one the reader knows, so the reading stops there and the type stays unset.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "resources/builtin_resources.h"
#include "tfw/descriptor.h"

inline tfw::Descriptor lumenProgramsDescriptor()
{
    const bsvc::BuiltinResource* resource = bsvc::builtin_resources::find("config/cu_lumen.json");
    if (!resource) throw std::runtime_error("no built-in descriptor for cu_lumen");
    tfw::Descriptor d;
    std::string error;
    EXPECT_FALSE(d.fromJsonString(std::string(resource->data, resource->size), &error));
    EXPECT_EQ(error, "Value of required field is incorrect: 'type'");
    return d;
}
