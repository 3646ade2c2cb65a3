// Calls f and prints what it returned, or the class and reason of what it
// threw, after the text saying what was called.
return (what, f) => {
	try {
		#print(what, 'returned', f());
	} catch {
		: (e) => {
			#print(what, e.type, e.reason);
		}
	}
};
