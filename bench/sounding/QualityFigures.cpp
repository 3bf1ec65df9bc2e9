// Quality control's figures on simulated flights with wrong digits, over any range of seeds: the
// sounding tests fly a few, this flies as many as asked, and lists the wrong values it missed.
//
//     quality_figures FIRST_SEED LAST_SEED [--missed]
#include "WrongDigitFlights.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: quality_figures FIRST_SEED LAST_SEED [--missed]\n";
        return 2;
    }
    const std::uint64_t first = std::stoull(argv[1]);
    const std::uint64_t last = std::stoull(argv[2]);
    const bool listMissed = argc > 3 && std::strcmp(argv[3], "--missed") == 0;
    const char* names[] = {"temperature", "pressure", "humidity"};
    const auto print = [&](const TMissedError& e) {
        std::cout << "seed " << e.Seed << " row " << e.Row << ' ' << names[e.Value] << ' ' << e.Received
                  << " (real " << e.Real << ", " << e.NoiseMultiple << " x noise)"
                  << (e.WrongBefore ? ", wrong row before" : "") << (e.WrongAfter ? ", wrong row after" : "")
                  << '\n';
    };
    TWrongDigitFigures figures;
    for (std::uint64_t seed = first; seed <= last; ++seed)
        FlyWithWrongDigits(seed, figures, listMissed ? print : std::function<void(const TMissedError&)>{});
    std::cout << "Seeds " << first << " to " << last << ":\n\n" << figures.Table();
}
