#pragma once
// A counted switch for the status bar's network activity spinner, shared by every
// request: the spinner shows while at least one network operation is under way.
// Called from the main thread and the news thread; the spinner itself is switched on the
// main thread only.

class NetworkActivityIndicator {
  public:
    NetworkActivityIndicator() = delete;

    // Once at launch, before any network use: counter 0, spinner hidden.
    static void init();
    // An operation starts.
    static void on();
    // An operation ended; the counter never goes below 0.
    static void off();

    static int networkActivityIndicatorCounter();
};
