// Every file runs once per engine, and every include of it gives the same value.
let a = #include('lib/value');
let b = #include('lib/value');
a.n = 5;
#print(a, b, b.n);
let nothing = #include('lib/nothing');
#print(#typeof(nothing), #is_defined(nothing));
