#pragma once

#include "lx/format.h"
#include "lx/json.h"
#include "lx/log.h"
#include "lx/require.h"
#include "lx/result.h"
#include "lx/strings.h"
