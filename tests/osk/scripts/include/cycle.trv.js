// A file that includes itself through another is refused, not run again.
#print(#include('cycle_a'));
