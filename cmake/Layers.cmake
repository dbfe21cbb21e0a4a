# The line the folders form, each including and linking only what comes before it:
#
#   platform, audio, online, animation, recording, sharing, app, frontend
#
# audio/fft and audio/ConvertAudio are libraries of their own under the rest of audio/:
# they include and link platform/ and themselves only. Used by the include check
# (CheckIncludeDirection.cmake) and the link check (IncludeDirection.cmake).
#
# tests/, bench/ and tools/ stand outside the line: they put the layers together as the
# front end does (a test of any folder picks the backends it runs with, makes fixtures
# with any library and may reach above its folder to build one), and neither check reads
# them.
set(JIB_LAYERS platform audio online animation recording sharing app frontend)
set(JIB_OWN_LIBRARIES audio/fft audio/ConvertAudio)

# The areas of platform/ keep a line of their own, lowest first; the areas of one entry
# stand side by side and include none of each other. Everything above platform/ may use
# every area.
set(JIB_PLATFORM_AREAS foundation "audio,graphics,media,net,security" ui services)

# Third-party libraries: for each, its headers as an include names them and its imported
# targets. A header that is neither one of these, nor ours, nor the C++ library's or the
# system's (JIB_SYSTEM_HEADERS) is unknown, and the check refuses it until it is listed.
set(JIB_THIRD_PARTY sdl2 curl sndfile soundtouch ffmpeg json plist expat turbojpeg
  deflate png jpeg harfbuzz fribidi openssl libsecret glib litehtml gumbo)
set(JIB_LIB_sdl2_HEADERS "^(SDL2/|SDL[A-Za-z0-9_]*\\.h$)")
set(JIB_LIB_sdl2_TARGETS "^(PkgConfig::(SDL2[A-Z_]*|JIB_AUDIO_SDL2)|SDL2::.*)$")
set(JIB_LIB_curl_HEADERS "^curl/")
set(JIB_LIB_curl_TARGETS "^(PkgConfig::CURL|CURL::libcurl)$")
set(JIB_LIB_sndfile_HEADERS "^sndfile\\.hh?$")
set(JIB_LIB_sndfile_TARGETS "^PkgConfig::JIB_AUDIO_SNDFILE$")
set(JIB_LIB_soundtouch_HEADERS "^(soundtouch/|SoundTouch\\.h$|BPMDetect\\.h$)")
set(JIB_LIB_soundtouch_TARGETS "^PkgConfig::SOUNDTOUCH$")
set(JIB_LIB_ffmpeg_HEADERS "^lib(avcodec|avformat|avutil|avfilter|avdevice|swresample|swscale)/")
set(JIB_LIB_ffmpeg_TARGETS "^PkgConfig::JIB_[A-Z]+_(FFMPEG|SWRESAMPLE)$")
set(JIB_LIB_json_HEADERS "^nlohmann/")
set(JIB_LIB_json_TARGETS "^nlohmann_json::nlohmann_json$")
set(JIB_LIB_plist_HEADERS "^plist/")
set(JIB_LIB_plist_TARGETS "^PkgConfig::PLIST$")
set(JIB_LIB_expat_HEADERS "^expat(_external)?\\.h$")
set(JIB_LIB_expat_TARGETS "^PkgConfig::EXPAT$")
set(JIB_LIB_turbojpeg_HEADERS "^turbojpeg\\.h$")
set(JIB_LIB_turbojpeg_TARGETS "^PkgConfig::TURBOJPEG$")
set(JIB_LIB_deflate_HEADERS "^libdeflate\\.h$")
set(JIB_LIB_deflate_TARGETS "^PkgConfig::LIBDEFLATE$")
set(JIB_LIB_png_HEADERS "^(png|pngconf|pnglibconf)\\.h$")
set(JIB_LIB_png_TARGETS "^PkgConfig::LIBPNG$")
set(JIB_LIB_jpeg_HEADERS "^(jpeglib|jerror|jconfig|jmorecfg)\\.h$")
set(JIB_LIB_jpeg_TARGETS "^PkgConfig::LIBJPEG$")
set(JIB_LIB_harfbuzz_HEADERS "^(harfbuzz/|hb\\.h$|hb-[a-z-]+\\.h$)")
set(JIB_LIB_harfbuzz_TARGETS "^PkgConfig::HARFBUZZ$")
set(JIB_LIB_fribidi_HEADERS "^(fribidi/|fribidi\\.h$)")
set(JIB_LIB_fribidi_TARGETS "^PkgConfig::FRIBIDI$")
set(JIB_LIB_openssl_HEADERS "^openssl/")
set(JIB_LIB_openssl_TARGETS "^OpenSSL::.*$")
set(JIB_LIB_libsecret_HEADERS "^libsecret/")
set(JIB_LIB_libsecret_TARGETS "^PkgConfig::LIBSECRET$")
set(JIB_LIB_glib_HEADERS "^(glib|gio|gobject)(/|\\.h$|-)")
set(JIB_LIB_glib_TARGETS "^PkgConfig::GIO$")
set(JIB_LIB_litehtml_HEADERS "^(litehtml/|litehtml\\.h$)")
set(JIB_LIB_litehtml_TARGETS "^litehtml$")
set(JIB_LIB_gumbo_HEADERS "^gumbo\\.h$")
set(JIB_LIB_gumbo_TARGETS "^(PkgConfig::GUMBO|gumbo)$")

# The C++ library's headers (no extension, and its ABI's cxxabi.h), the C library's and
# the system's.
set(JIB_SYSTEM_HEADERS "^([a-z_]+|c[a-z]+|(sys|linux|net|netinet|arpa|bits)/[a-z_0-9/]+\\.h|(unistd|fcntl|poll|pwd|sched|spawn|strings|string|stdio|stdlib|stdint|errno|signal|time|dirent|dlfcn|pthread|netdb|ifaddrs|termios|limits|assert|math|cxxabi)\\.h)$")
set(JIB_SYSTEM_TARGETS "^(Threads::Threads|m|dl|pthread)$")

# Who may use which third-party library: a path (relative to the checkout) and the
# libraries its files may include and its targets may link. A library is called only from
# the platform's backend named after it (platform/<area>/backends/<library>/), which
# implements an interface of platform/<area>/*.h; the backends that call none are stand-ins
# tests and headless runs choose, fallbacks their interface chooses, or are built on
# another platform interface, an outside program or the kernel. Outside the platform, the
# audio engine calls SoundTouch and FFmpeg itself, and the front end SDL2.
set(JIB_LIBRARY_USERS
  "^audio/fft/=soundtouch"
  "^audio/ConvertAudio/=ffmpeg"
  "^frontend/=sdl2"
  "^platform/audio/backends/sdl/=sdl2"
  "^platform/audio/backends/sndfile/=sndfile"
  "^platform/audio/backends/swresample/=ffmpeg"
  "^platform/foundation/backends/nlohmann_json/=json"
  "^platform/foundation/backends/libplist/=plist"
  "^platform/foundation/backends/expat/=expat"
  "^platform/graphics/backends/sdl_image/=sdl2"
  "^platform/graphics/backends/turbojpeg/=turbojpeg"
  "^platform/graphics/backends/deflate/=deflate"
  "^platform/graphics/backends/libpng/=png"
  "^platform/graphics/backends/libjpeg/=jpeg"
  "^platform/media/backends/ffmpeg/=ffmpeg"
  "^platform/net/backends/curl/=curl"
  "^platform/security/backends/openssl/=openssl"
  "^platform/security/backends/libsecret/=libsecret,glib"
  "^platform/services/backends/expat/=expat"
  "^platform/services/backends/ffmpeg/=ffmpeg"
  "^platform/services/backends/xdgopen/=glib"
  "^platform/ui/backends/litehtml/=litehtml,gumbo"
  "^platform/ui/backends/sdl_ttf/=sdl2,harfbuzz,fribidi"
  "^platform/ui/backends/sdl_screensaver/=sdl2")

# The unit a path (relative to the checkout, of a file or a folder) belongs to: one of
# JIB_OWN_LIBRARIES, an area of platform/ ("platform/<area>"), another layer, or "" for
# anything outside the line (tests/, tools/, generated files).
function(jib_unit_of path out)
  foreach(lib ${JIB_OWN_LIBRARIES})
    if(path STREQUAL lib OR path MATCHES "^${lib}/")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(path MATCHES "^platform/([^/.]+)(/|$)")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top IN_LIST JIB_LAYERS)
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The place of a platform unit in JIB_PLATFORM_AREAS; -1 for a unit in no listed area
# (a new area, or a file of platform/ itself).
function(jib_platform_rank unit out)
  set(${out} -1 PARENT_SCOPE)
  if(NOT unit MATCHES "^platform/([^/]+)$")
    return()
  endif()
  set(area ${CMAKE_MATCH_1})
  set(rank 0)
  foreach(entry ${JIB_PLATFORM_AREAS})
    string(REPLACE "," ";" areas "${entry}")
    if(area IN_LIST areas)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
endfunction()

# Whether unit `from` may include or link unit `to`.
function(jib_may_use from to out)
  set(${out} TRUE PARENT_SCOPE)
  if(to STREQUAL "" OR to STREQUAL from)
    return()
  endif()
  string(REGEX MATCH "^[^/]+" from_top "${from}")
  string(REGEX MATCH "^[^/]+" to_top "${to}")
  if(to_top STREQUAL "platform")
    if(from_top STREQUAL "platform")
      jib_platform_rank("${from}" from_rank)
      jib_platform_rank("${to}" to_rank)
      if(from_rank LESS 0 OR to_rank LESS 0 OR NOT to_rank LESS from_rank)
        set(${out} FALSE PARENT_SCOPE)
      endif()
    endif()
    return()
  endif()
  if(from IN_LIST JIB_OWN_LIBRARIES)
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  list(FIND JIB_LAYERS ${from_top} from_layer)
  list(FIND JIB_LAYERS ${to_top} to_layer)
  if(to_layer GREATER from_layer)
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The backend folder a path lies in ("<owner>/backends/<name>", the owner being an area of
# platform/ or a folder of one), or "".
function(jib_backend_of path out)
  set(${out} "" PARENT_SCOPE)
  if(NOT path MATCHES "^platform/")
    return()
  endif()
  string(FIND "${path}" "/backends/" at)
  if(at LESS 0)
    return()
  endif()
  string(SUBSTRING "${path}" 0 ${at} owner)
  math(EXPR name_at "${at} + 10")
  string(SUBSTRING "${path}" ${name_at} -1 rest)
  if(rest MATCHES "^([^/]+)/")
    set(${out} "${owner}/backends/${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()

# Whether the file at `path` may include a header of the backend folder `backend`. A
# backend is picked in one of three places: by its own area's implementation files (the
# .cpp files beside backends/, such as graphics/ImageCodec.cpp choosing among the image
# libraries; an interface's header never names a backend), by another backend of its area
# that is built on it (the virtual audio device resamples with backends/swresample), or
# by the front end at start-up. Tests stand outside the line and pick backends as the
# front end does.
function(jib_may_include_backend path backend out)
  set(${out} TRUE PARENT_SCOPE)
  string(REGEX REPLACE "/backends/[^/]+$" "" owner "${backend}")
  jib_unit_of("${path}" unit)
  if(unit STREQUAL "" OR unit STREQUAL "frontend" OR path MATCHES "^${owner}/backends/")
    return()
  endif()
  if(path MATCHES "^${owner}/[^/]+\\.(cpp|cc)$")
    return()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The third-party library a header (as an include names it) or an imported target
# (kind HEADERS or TARGETS) belongs to: a name of JIB_THIRD_PARTY, "system", or "".
function(jib_library_of kind name out)
  foreach(lib ${JIB_THIRD_PARTY})
    if(name MATCHES "${JIB_LIB_${lib}_${kind}}")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(name MATCHES "${JIB_SYSTEM_${kind}}")
    set(${out} system PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Whether the file at `path` (relative to the checkout) may use third-party library `lib`.
# Files outside the line (tests/, tools/, bench/) may use any.
function(jib_may_use_library path lib out)
  set(${out} TRUE PARENT_SCOPE)
  jib_unit_of("${path}" unit)
  if(lib STREQUAL "system" OR unit STREQUAL "")
    return()
  endif()
  foreach(entry ${JIB_LIBRARY_USERS})
    string(REGEX MATCH "^[^=]+" where "${entry}")
    string(REGEX REPLACE "^[^=]+=" "" libs "${entry}")
    string(REPLACE "," ";" libs "${libs}")
    if(path MATCHES "${where}" AND lib IN_LIST libs)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()
