#pragma once
// Kept for the package tests, which still include it; the helper itself is
// support/Wait.h.
#include "support/Wait.h"
