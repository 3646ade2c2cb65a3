#print('value runs', #typeof(#undefined));
return { n: 1 };
