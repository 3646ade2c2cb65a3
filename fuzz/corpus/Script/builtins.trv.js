let a = [1, [2, 3], 'x', { k: 4.5 }];
let b = #clone(a);
b[1][0] = #sizeof(a);
let t = [#typeof(a), #classof(a[3]), #is_defined(null), #is_empty(''), #is_empty({})];
return [a, b, t, #undefined];
