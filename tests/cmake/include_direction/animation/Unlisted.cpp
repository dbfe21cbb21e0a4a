// Libraries the line does not list, though their names hold a folder, and absolute paths.
#include "/usr/include/x86_64-linux-gnu/curl/curl.h"
#include </usr/include/x86_64-linux-gnu/curl/curl.h>
#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <boost/asio.hpp>
#include <gtest/gtest.h>
