// An include that yields nothing converts like an undefined value.
let nothing = #include('lib/nothing');
#print(#to_string(nothing), #to_dump(nothing));
try {
	#to_int(nothing);
} catch {
	: (e) => {
		#print(e.type, e.reason);
	}
}
#to_float(nothing);
