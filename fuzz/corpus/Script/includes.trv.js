let lib = #include('lib');
let again = #include('lib');
try {
	#include('fails');
} catch {
	LibError: (e) => { lib.value :+ e.reason; }
}
try {
	#include('missing');
} catch {
	: (e) => { lib.value :+ e.type; }
}
try {
	#include('fuzz');
} catch {
	OSKLoaderError: (e) => { lib.value :+ e.reason; }
}
return [lib.f(again.value), #is_defined(#include('lib'))];
