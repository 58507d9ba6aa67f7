#pragma once

// The media client's component files, the only ones the components page
// registers.
namespace configurator {

inline constexpr const char* kComponentNames[] = {
    "XJQ_DataCast2.dll",       "XJQ_quorvaneVersion.dll",     "XJQ_FileReader2.dll",    "XJQ_Media2.dll",
    "XJQ_MediaReceiver2.dll",  "XJQ_MediaReceiverLight2.dll", "XJQ_MediaSender2.dll",   "XJQ_MovieSender.dll",
    "XJQ_ScreenReceiver2.dll", "XJQ_ScreenSender2.dll",       "XJQ_SessionReader2.dll", "XJQ_SessionWriter2.dll",
    "XJQ_Tunnel2.dll",         "XJQ_VideoCompressor.ax",
};

}  // namespace configurator
