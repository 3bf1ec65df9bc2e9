// Simulated flights whose frames now and then carry one or two wrong hex digits, as a frame the
// decoder misheard arrives, and how many of the wrong values quality control marks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The multiples of a value's noise that the figures count the errors beyond.
constexpr std::array<double, 4> ErrorMultiples = {1.0, 1.5, 2.0, 3.0};

struct TWrongDigitFigures {
    // Per multiple of the noise that an error moved a value by: errors and how many were marked.
    std::array<long, ErrorMultiples.size()> Errors{};
    std::array<long, ErrorMultiples.size()> Marked{};
    long GoodRows = 0;
    long GoodRowsMarked = 0;
    // Good rows marked, per value (temperature, pressure, humidity).
    std::array<long, 3> GoodValuesMarked{};

    double MarkedShare(std::size_t multiple) const;
    double GoodRowsMarkedShare() const;
    // The figures as a Markdown table, with the good rows marked below it.
    std::string Table() const;
};

// A wrong value beyond the noise that quality control left unmarked.
struct TMissedError {
    std::uint64_t Seed;
    std::size_t Row;
    int Value; // 0 temperature, 1 pressure, 2 humidity
    double Received, Real;
    double NoiseMultiple;         // how many of the value's noise the error moved it by
    bool WrongBefore, WrongAfter; // whether the rows on either side were wrong frames too
};

// Flies the simulated sonde with this seed to its landing, 5 % of its frames given wrong digits,
// and adds what quality control made of them to the figures.
void FlyWithWrongDigits(std::uint64_t seed, TWrongDigitFigures& figures,
                        const std::function<void(const TMissedError&)>& missed = {});
