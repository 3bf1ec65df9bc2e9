// The Morse model under the sequence decoder: the tree of the table's codes, a robust dot length from
// key-down and key-up runs, and the Bessel function of the element likelihoods.
#pragma once

#include <array>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int CodeTreeRoot = -1; // the parent of the one-element codes
// The space between two elements of a character is key-up: what key-down it shows beyond this share of
// a dot's usual evidence counts against the element after it, so that a dash held long, as a hand keys
// it, does not pass for a dash and a dot, while noise in a weak signal's spaces costs next to nothing...
inline constexpr double SpaceAllowanceShare = 0.5;
// ...in full once the next element may come this many dots early or late (uneven keying on a clear
// signal), and less for a steadier keyer, whose elements cannot slide into a held one.
inline constexpr double FullSpaceCostReach = 0.25;

// A node of the tree of the table's codes: a code or the start of one.
struct CodeNode {
    std::array<int, 2> Child{-1, -1}; // after a dot, after a dash
    int DurationUnits = 0;            // from the first element's start to the last element's end
    char Character = '\0';            // '\0': only the start of longer codes
    double Prior = 0.0;               // log prior of the character, beyond the penalty every one pays
};

// The tree of the table's codes; the root's children are kept apart from the nodes.
struct CodeTree {
    std::vector<CodeNode> Nodes;
    std::array<int, 2> RootChild{-1, -1};

    // Characters outside `favoured` get the log prior `foreignPrior` (zero or negative).
    CodeTree(std::string_view favoured, double foreignPrior);
};

// log(I0(x)), the modified Bessel function of order zero.
double LogI0(double x);

// A robust dot length from recent key-down runs (1 or 3 dots) and key-up runs (1, 3 or 7 dots), each a
// pair (key-down, length); the result lies between low and high.
double EstimateDot(const std::deque<std::pair<bool, double>>& runs, double low, double high);
