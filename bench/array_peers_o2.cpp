// The peer loops at -O2 (bench/CMakeLists.txt).
#define PEER_SUFFIX O2
#include "array_peers.inc"
