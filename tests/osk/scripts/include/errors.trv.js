// Include errors reach the including script, which may catch them.
let report = (f) => {
	try {
		f();
		#print('no error');
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};

// A missing file fails the same way every time.
report(() => { #include('lib/missing'); });
report(() => { #include('lib/missing'); });
report(() => { #include(1); });
report(() => { #include(); });
// A name the file system cannot look up at all is not found either.
report(() => { #include('lib/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); });
// A name with a further dot is no script file: refused, never parsed.
report(() => { #include('lib/odd.name'); });

// A failing file leaves no record: the next include runs it again.
report(() => { #include('lib/throws'); });
report(() => { #include('lib/throws'); });

// Functions from a failed include stay callable.
report(() => { #include('lib/defines_then_fails'); });
let registry = #include('lib/registry');
#print(#sizeof(registry.handlers), registry.handlers[0]());
