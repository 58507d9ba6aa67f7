/*
 * Builds fixed mixer tables in memory. volume and switchOnly make the controls of one direction,
 * playback and capture put them into the matching half of a named element and leave the other half
 * at its defaults, and the card functions list the elements.
 */
#include "support/mixercards.h"

namespace configuratortest {

namespace {

using platform::MixerElement;

MixerElement::Part volume(int channels, long minimum, long maximum, bool switched = false, bool joined = false) {
  MixerElement::Part part;
  part.volume = true;
  part.switched = switched;
  part.channels = channels;
  part.joined = joined;
  part.minimum = minimum;
  part.maximum = maximum;
  return part;
}

// Leaves volume, minimum and maximum at their defaults, so no range is given for this part.
MixerElement::Part switchOnly(int channels, bool joined = false) {
  MixerElement::Part part;
  part.switched = true;
  part.channels = channels;
  part.joined = joined;
  return part;
}

MixerElement playback(const char* name, MixerElement::Part part) {
  MixerElement e;
  e.name = name;
  e.playback = part;
  return e;
}

MixerElement capture(const char* name, MixerElement::Part part) {
  MixerElement e;
  e.name = name;
  e.capture = part;
  return e;
}

}  // namespace

platform::TableMixerSystem::Card muxCard() {
  MixerElement source;
  source.name = "Input Source";
  // A source need not have capture controls: on this card Line has a capture volume, Mic has an
  // element for playback only, and CD has no element at all.
  source.captureSource = {"Mic", "Line", "CD"};
  return {"HDA Test Card",
          {playback("Master", volume(2, 0, 87, true)), playback("Headphone", volume(2, 0, 87)),
           playback("PCM", volume(2, 0, 255)), playback("Mic", volume(2, 0, 31, true)),
           capture("Capture", volume(2, 0, 63, true)), capture("Line", volume(1, 0, 31)), source}};
}

platform::TableMixerSystem::Card switchCard() {
  return {"AC97 Test Card",
          {playback("Master", volume(2, 0, 31, false, true)), playback("PCM", volume(2, 0, 31)),
           capture("Capture", volume(2, 0, 15, true)), capture("Mic", switchOnly(1)),
           capture("Line", volume(2, 0, 31, true, true))}};
}

platform::TableMixerSystem::Card usbMicrophone() {
  // The minimum lies below 0, so the range spans 2560 steps and its middle is 0.
  return {"USB Test Microphone", {capture("Mic", volume(1, -1280, 1280, true))}};
}

}  // namespace configuratortest
