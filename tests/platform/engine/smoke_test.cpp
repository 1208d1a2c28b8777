/*
 * Includes the engine header in a test that simply succeeds.
 */
#include <gtest/gtest.h>
#include "platform/engine/engine.h"
TEST(Smoke, Builds) { SUCCEED(); }
