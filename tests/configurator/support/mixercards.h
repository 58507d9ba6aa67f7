#pragma once

#include "platform/mixer.h"

#include <vector>

namespace configuratortest {

// Sound cards as the device windows meet them, for a platform::TableMixerSystem.
//
// A card whose recording source is chosen from a list (a multiplexer):
//   Playback: Master (stereo 0..87, switch), Headphone (stereo 0..87),
//             PCM (stereo 0..255), Mic (stereo 0..31, switch)
//   Capture:  Capture (stereo 0..63, switch), sources Mic, Line (mono 0..31), CD
//             chosen by "Input Source"
platform::TableMixerSystem::Card muxCard();

// A card where each recording source has its own capture switch:
//   Playback: Master (stereo 0..31, joined), PCM (stereo 0..31)
//   Capture:  Capture (stereo 0..15, switch), sources Mic (switch only),
//             Line (stereo 0..31, joined switch)
platform::TableMixerSystem::Card switchCard();

// A USB microphone: no playback; Capture has no controls of its own and one
// source Mic (mono -1280..1280, switch).
platform::TableMixerSystem::Card usbMicrophone();

}  // namespace configuratortest
