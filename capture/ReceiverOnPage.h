// What the shared page learns from the program's own receiver: where the frames come from and how well
// the decoder hears the sonde. The window and headless capture both set the page from here.
#pragma once

#include "receiver/Receiver.h"
#include "web/FlightFeed.h"

#include <string>

// "simulated, 6 x faster" for the practice sonde, "a recording" for a WAV file, empty (a receiver) for a
// sound card and for a decoder the program did not start, whose source it cannot tell.
std::string ReceiverSourceLabel(const Receiver& receiver);

// Unknown until the decoder's first status (a decoder of the user's own may send none); afterwards no
// signal whenever the newest status hears none or the decoder has gone quiet.
TSignalReading ReceiverSignal(const Receiver& receiver);
