// A loop outside every function whose variable is a reserved word: it has a
// frame of its own, which has no variable for the name.
let n = 0;
for (this of [1, 2]) {
	n++;
}
