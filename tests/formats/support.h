// The format tests use the common helpers only.
#pragma once

#include "tests/common/test_common.h"
