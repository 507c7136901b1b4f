// The memory allocator of the programs (not of the libraries or tests): jemalloc, backing its heap with
// the system's 2 MiB pages. A document holds many small objects until it is written; on virtual
// machines that fault each fresh 4 KiB page in at great cost, big pages make building it much cheaper.
extern "C" {
// jemalloc reads its settings from this symbol when the program starts.
const char* malloc_conf = "thp:always,metadata_thp:always";
}
