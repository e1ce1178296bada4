#pragma once

// Every schema record shared by the program and the plug-ins.
#include "tfw/api_definition.h"
#include "tfw/chart.h"
#include "tfw/descriptor.h"
#include "tfw/json_fields.h"
#include "tfw/result.h"
#include "tfw/serializable.h"
