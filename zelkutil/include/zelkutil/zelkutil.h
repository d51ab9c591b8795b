#pragma once

// Everything the utility library offers.
#include "zelkutil/cleanup.h"
#include "zelkutil/locations.h"
#include "zelkutil/mutex.h"
#include "zelkutil/tstr.h"
