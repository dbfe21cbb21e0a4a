// Found beside Fine.cpp.
