// The peer loops at -O3 -march=native, contraction to fused multiply-adds allowed
// (bench/CMakeLists.txt): each peer at its best on this machine.
#define PEER_SUFFIX Native
#include "array_peers.inc"
