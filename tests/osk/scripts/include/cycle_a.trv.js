#print('a starts');
let b = #include('cycle_b');
#print('a ends with', b);
return 'a';
