# The build's identity that a replay names: a hash of the game's own code, the
# emulated PC and the game's folders with the ROM font compiled into them. What
# a machine shows follows from that code, its data files and its input alone, so
# two builds of the same code (another compiler, other flags) play each other's
# replays, and any change to that code refuses the older ones.
# Run as: cmake -DSOURCE_DIR=... -DOUTPUT=.../build_id.h -P build_id.cmake
set(folders pc screen input data music duel shell)
set(patterns)
foreach(folder ${folders})
  list(APPEND patterns ${SOURCE_DIR}/src/${folder}/*.cpp ${SOURCE_DIR}/src/${folder}/*.h)
endforeach()
file(GLOB files RELATIVE ${SOURCE_DIR} ${patterns})
list(APPEND files assets/font.txt)
list(SORT files)
set(listing "")
foreach(file ${files})
  file(SHA256 ${SOURCE_DIR}/${file} digest)
  string(APPEND listing "${file} ${digest}\n")
endforeach()
string(SHA256 id "${listing}")
string(SUBSTRING ${id} 0 16 id)
set(text "#pragma once\n// Made by cmake/build_id.cmake: the game code's identity, a hash of its sources.\n#define AIRBRAWL_BUILD_ID \"${id}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
# Written only when it changed, so that an unchanged build compiles nothing again.
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
