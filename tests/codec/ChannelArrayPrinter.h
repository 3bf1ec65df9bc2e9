// Lets assertions on whole channel arrays print the ten slots when they fail.
#pragma once

#include "codec/UlvaneEdu.h"

#include <gtest/gtest.h>
#include <ostream>

template <typename T>
void PrintTo(const TChannelArray<T>& values, std::ostream* out) {
    *out << '{';
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        *out << (channel > FirstChannel ? ", " : "") << ::testing::PrintToString(values[channel]);
    *out << '}';
}
