// The Morse model under the sequence decoder.
#include "decoder/audio/MorseModel.h"

#include "decoder/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

// Abramowitz and Stegun 9.8.1 and 9.8.2.
double LogI0(double x) {
    if (x < 3.75) {
        double t = x / 3.75;
        t *= t;
        return std::log(
            1.0 +
            t * (3.5156229 +
                 t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x + std::log(p / std::sqrt(x));
}

CodeTree::CodeTree(std::string_view favoured, double foreignPrior) {
    for (int c = 33; c < 127; ++c) {
        const char character = static_cast<char>(c);
        if (character >= 'a' && character <= 'z')
            continue; // the same codes as the capitals
        int at = CodeTreeRoot;
        for (char element : MorseCodeOf(character)) {
            const int dash = element == '-' ? 1 : 0;
            auto child = [&]() -> int& {
                return at == CodeTreeRoot
                           ? RootChild[static_cast<std::size_t>(dash)]
                           : Nodes[static_cast<std::size_t>(at)].Child[static_cast<std::size_t>(dash)];
            };
            if (child() < 0) {
                CodeNode node;
                node.DurationUnits =
                    (at == CodeTreeRoot ? 0 : Nodes[static_cast<std::size_t>(at)].DurationUnits + 1) +
                    (dash ? 3 : 1);
                Nodes.push_back(node); // may move the nodes: the child's slot is looked up afresh
                child() = static_cast<int>(Nodes.size()) - 1;
            }
            at = child();
        }
        if (at != CodeTreeRoot)
            Nodes[static_cast<std::size_t>(at)].Character = character;
        if (at != CodeTreeRoot && favoured.find(character) == std::string_view::npos)
            Nodes[static_cast<std::size_t>(at)].Prior = foreignPrior;
    }
}

// The length that explains most runs, each run's misfit capped so that noise fragments cannot drag it.
double EstimateDot(const std::deque<std::pair<bool, double>>& runs, double low, double high) {
    // Units a run may have, with a small cost for the rarer ones: without it, dots and letter gaps
    // alone read as well as dashes and word gaps at a third of the speed.
    struct Fit {
        double LogUnits;
        double Cost;
    };
    static const std::array<Fit, 2> MarkFits{{{0.0, 0.0}, {std::log(3.0), 0.05}}};
    static const std::array<Fit, 3> SpaceFits{{{0.0, 0.0}, {std::log(3.0), 0.05}, {std::log(7.0), 0.15}}};
    auto fits = [](bool mark) {
        return mark ? std::span<const Fit>(MarkFits) : std::span<const Fit>(SpaceFits);
    };
    constexpr double Cap = 0.4;
    auto misfit = [&](double logDot) {
        double total = 0.0;
        for (const auto& [mark, length] : runs) {
            double best = Cap;
            const double logLength = std::log(length);
            for (const Fit& fit : fits(mark))
                best = std::min(best, std::abs(logLength - fit.LogUnits - logDot) + fit.Cost);
            total += best;
        }
        return total;
    };
    double bestLog = std::log(std::sqrt(low * high));
    double bestMisfit = std::numeric_limits<double>::infinity();
    for (const auto& [mark, length] : runs)
        for (const Fit& fit : fits(mark)) {
            const double candidate = std::log(length) - fit.LogUnits;
            if (candidate < std::log(low) || candidate > std::log(high))
                continue;
            const double m = misfit(candidate);
            if (m < bestMisfit) {
                bestMisfit = m;
                bestLog = candidate;
            }
        }
    // Refine: the mean log length of the runs that fit well.
    double sum = 0.0;
    int count = 0;
    for (const auto& [mark, length] : runs)
        for (const Fit& fit : fits(mark)) {
            const double residual = std::log(length) - fit.LogUnits - bestLog;
            if (std::abs(residual) < 0.2) {
                sum += residual;
                ++count;
                break;
            }
        }
    return std::exp(bestLog + (count > 0 ? sum / count : 0.0));
}
