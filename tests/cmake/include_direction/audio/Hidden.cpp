// Upward and across in ways that do not name the folder plainly: a path out of audio/,
// a bare name that is not beside this file, the angle form, and libraries only the
// platform's backends may use.
#include "../app/MumbletAppDelegate.h"
#include "MumbletViewController.h"
#include <SDL.h>
#include <curl/curl.h>
#include <recording/AnimRecording.h>
