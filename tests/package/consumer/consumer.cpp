// A host built against the library (the installed package, or the build of
// a parent project that embeds it): answers one query through the
// library's exports and checks the intent.
//
//   consumer CONFIG QUERY EXPECTED_INTENT
#include <CorvelLumenNlu.h>
#include <cp/ServiceInterfaces.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: consumer CONFIG QUERY EXPECTED_INTENT\n");
    return 2;
  }
  // The second header must compile on its own terms too.
  static_assert(sizeof(cp::StorageServiceInterface::kLookupName) > 1);
  InitEngin(argv[1]);
  NluResult result;
  Process(argv[2], result);
  // The engine prints its own lines on standard output; ours goes apart.
  std::fprintf(stderr, "consumer: intent=%s version=%lld slots=%zu\n", result.intent.c_str(),
               static_cast<long long>(result.version), result.slots.size());
  return result.intent == argv[3] ? 0 : 1;
}
