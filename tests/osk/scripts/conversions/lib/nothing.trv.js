// Yields no value.
let unused = 1;
